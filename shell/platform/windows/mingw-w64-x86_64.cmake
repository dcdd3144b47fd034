# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NEMRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NEMRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEMRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NEMRA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NEMRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each program carries its C++ runtime and thread library, so it runs with no
# DLL copied beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Built programs (the tests) run under wine on the building machine.
find_program(NEMRA_WINE wine)
if(NEMRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NEMRA_WINE})
endif()
