# The Debian package: `cpack -G DEB` in the build folder, after a Release
# build (scripts/package.sh does both). It holds what `cmake --install`
# installs (program, web-view module, desktop entry, hicolor icons) plus the
# AppStream metainfo, a manual page and the files Debian asks of every package.

set(NEMRA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(NEMRA_PACKAGING_GENERATED ${CMAKE_BINARY_DIR}/generated/packaging)
set(NEMRA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})

# The day this version was released; set it anew with each version.
set(NEMRA_RELEASE_DATE 2026-12-16)
# Set to the published address of docs/screenshot.png, once there is one, to
# give software centres the screenshot: AppStream accepts only a web address
# for a screenshot's image, and rejects a screenshot without one.
set(NEMRA_SCREENSHOT_URL "" CACHE STRING "Web address of docs/screenshot.png for the AppStream metainfo")

# No personal address exists to give; Debian requires a Maintainer with a
# mail address, so the project stands in with one that can never be delivered.
set(NEMRA_MAINTAINER "Lab Nemra EZCAD2 <lab-nemra-ezcad2@maintainer.invalid>")

# --- AppStream metainfo -----------------------------------------------------
if(NEMRA_SCREENSHOT_URL)
  set(NEMRA_SCREENSHOT_IMAGE "<image type=\"source\">${NEMRA_SCREENSHOT_URL}</image>")
  set(NEMRA_SCREENSHOT_BEGIN "")
  set(NEMRA_SCREENSHOT_END "")
else()
  set(NEMRA_SCREENSHOT_IMAGE "")
  set(NEMRA_SCREENSHOT_BEGIN "<!-- No published address of docs/screenshot.png yet:")
  set(NEMRA_SCREENSHOT_END "-->")
endif()
configure_file(${NEMRA_PACKAGING_DIR}/vav.ozudivid.aviva2.metainfo.xml.in
  ${NEMRA_PACKAGING_GENERATED}/vav.ozudivid.aviva2.metainfo.xml @ONLY)
install(FILES ${NEMRA_PACKAGING_GENERATED}/vav.ozudivid.aviva2.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- Manual page, copyright and changelog -----------------------------------
execute_process(COMMAND date -u -R -d ${NEMRA_RELEASE_DATE}
  OUTPUT_VARIABLE NEMRA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${NEMRA_PACKAGING_DIR}/lab-nemra-ezcad2.1.in ${NEMRA_PACKAGING_GENERATED}/lab-nemra-ezcad2.1 @ONLY)
configure_file(${NEMRA_PACKAGING_DIR}/changelog.in ${NEMRA_PACKAGING_GENERATED}/changelog @ONLY)
# Debian wants both compressed at the highest level and without a time stamp.
find_program(NEMRA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${NEMRA_PACKAGING_GENERATED}/lab-nemra-ezcad2.1.gz ${NEMRA_PACKAGING_GENERATED}/changelog.gz
  COMMAND ${NEMRA_GZIP} -9nkf ${NEMRA_PACKAGING_GENERATED}/lab-nemra-ezcad2.1 ${NEMRA_PACKAGING_GENERATED}/changelog
  DEPENDS ${NEMRA_PACKAGING_GENERATED}/lab-nemra-ezcad2.1 ${NEMRA_PACKAGING_GENERATED}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(packaging_docs ALL
  DEPENDS ${NEMRA_PACKAGING_GENERATED}/lab-nemra-ezcad2.1.gz ${NEMRA_PACKAGING_GENERATED}/changelog.gz)
install(FILES ${NEMRA_PACKAGING_GENERATED}/lab-nemra-ezcad2.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${NEMRA_PACKAGING_DIR}/copyright ${NEMRA_PACKAGING_GENERATED}/changelog.gz DESTINATION ${NEMRA_DOC_DIR})

# --- CPack ------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR doduzide)
set(CPACK_PACKAGE_CONTACT ${NEMRA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NEMRA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time libraries, with versions, from what the program and its module link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[notebook for galvo-laser tests made with EZCAD2
Lab Nemra · EZCAD2 is a desktop notebook for people who mark and engrave
with galvo laser machines driven by EZCAD2. It never drives the laser and
reads or writes no EZCAD2 file: the user runs every test by hand and uses
the notebook to plan, record and review it.

It keeps a profile of the machine, documented starting parameters for
common materials, a 3 × 3 power and speed test grid with a rating per
cell, a log of tests with their kind of evidence, and a searchable
library of every test and rated cell. It prepares questions for an
outside AI assistant, checks the structured answers brought back against
a strict contract and turns their hypotheses into test proposals. A full
backup goes to one file, and a restore only fills what is missing. The
interface is in Spanish and English; all data stays in the user's own
data folder.]=])
include(CPack)
