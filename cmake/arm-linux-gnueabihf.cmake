# 32-bit ARM with hardware floating point (Debian's armhf: a Raspberry Pi on
# a 32-bit system), whose long, time_t, off_t and struct stat differ from
# amd64's.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(plovix_triplet arm-linux-gnueabihf)
set(plovix_qemu qemu-arm)
set(PLOVIX_DEBIAN_ARCH armhf)
# GCC notes where GCC 7.1 changed how a structure is passed on this machine;
# the program and its tests are built by one compiler, so nothing is told.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
