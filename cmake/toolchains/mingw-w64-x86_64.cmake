# Cross build for 64-bit Windows with mingw-w64 (posix thread model, for
# std::thread). Libraries come from the folder ORVEX_MINGW_PREFIX (the
# environment variable, else build/mingw-deps): tools/win32/build-mingw-deps.sh
# fills it. Everything links statically so orvex.exe runs without the
# compiler's DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVEX_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ORVEX_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVEX_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVEX_MINGW_HOST}-windres)

if(DEFINED ENV{ORVEX_MINGW_PREFIX})
  set(ORVEX_MINGW_PREFIX $ENV{ORVEX_MINGW_PREFIX})
else()
  get_filename_component(ORVEX_MINGW_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../../build/mingw-deps ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ORVEX_MINGW_HOST} ${ORVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must describe the cross-built libraries, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${ORVEX_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs the tests run go through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# GCC 12's false -Wrestrict report in optimised builds is switched off with
# the project's other warning settings (cmake/Warnings.cmake).
