# 64-bit IBM Z, big-endian: the machine that shows whether the record's
# little-endian numbers are written as such whatever the host. Its multiarch
# packages cannot be installed beside this host's own (Debian's security
# archive has none for it, so their versions lag the host's), so
# `scripts/setup cross` unpacks them into a directory of their own.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(plovix_triplet s390x-linux-gnu)
set(plovix_qemu qemu-s390x)
set(PLOVIX_DEBIAN_ARCH s390x)
set(PLOVIX_TARGET_ROOT /var/lib/plovix-cross/s390x)
set(plovix_loader ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
