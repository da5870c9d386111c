# Windows x86-64 with Debian's MinGW-w64 (posix threads), for the core, the CLI
# and the core tests. The programs are linked statically so that Wine runs
# them without DLL search paths.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRA_CROSS_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_CXX_COMPILER NAMES ${KESTRA_CROSS_TRIPLE}-g++-posix ${KESTRA_CROSS_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${KESTRA_CROSS_TRIPLE}-gcc-posix ${KESTRA_CROSS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KESTRA_CROSS_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and try-runs go through Wine (the wine64 loader when the "wine"
# wrapper package is absent).
find_program(KESTRA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRA_WINE})
endif()
