# 64-bit ARM (Debian's arm64: a Raspberry Pi 3, 4 or 5 on a 64-bit system).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(plovix_triplet aarch64-linux-gnu)
set(plovix_qemu qemu-aarch64)
set(PLOVIX_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
