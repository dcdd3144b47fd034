# The version is part of the program's identity and is written only there,
# in shell/app_identity.h; the CMake project, the Debian package and the
# AppStream metainfo all take it from this one line.
set(NEMRA_IDENTITY_HEADER ${CMAKE_CURRENT_LIST_DIR}/../shell/app_identity.h)
file(STRINGS ${NEMRA_IDENTITY_HEADER} NEMRA_VERSION_LINE REGEX "kVersion = ")
if(NOT NEMRA_VERSION_LINE MATCHES "kVersion = \"([0-9]+\\.[0-9]+\\.[0-9]+)\"")
  message(FATAL_ERROR "No version of the form \"X.Y.Z\" found in ${NEMRA_IDENTITY_HEADER}")
endif()
set(NEMRA_VERSION ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NEMRA_IDENTITY_HEADER})
