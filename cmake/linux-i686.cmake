# 32-bit Linux build on an x86-64 Debian machine (g++-multilib; GoogleTest from
# libgtest-dev:i386): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
# Where the kernel runs no 32-bit code, add -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-i386-static;-L;/".
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# 64-bit file offsets and inode numbers: stat and readdir must not fail with EOVERFLOW on
# large file systems, nor under user-mode emulation, where the kernel hands a 32-bit
# program the 64-bit directory offsets.
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Only GoogleTest is installed for i386: these would find the 64-bit libraries. Without
# them the build has the plug-ins and the tests that need no OpenGL, fonts or images.
foreach(package OpenGL Freetype Fontconfig PNG PkgConfig benchmark)
  set(CMAKE_DISABLE_FIND_PACKAGE_${package} TRUE)
endforeach()
set(LINOVA_STAGE OFF CACHE BOOL "stage and the OpenGL device need 64-bit libraries here")
