# What the Linux cross builds share: Debian's cross compiler for the machine
# (cmake/<triplet>.cmake sets plovix_triplet and plovix_qemu first), the
# machine's own libraries from Debian's multiarch packages, and qemu-user to
# run what is built. This host has no binfmt_misc, so a target program runs
# only through the emulator, named here for CTest: every test command that
# names a target program is run as `qemu-ARCH -L ROOT program ...`.
#
# ROOT is the cross compiler's library root (/usr/<triplet>: its C library,
# loader and C++ runtime). The multiarch libraries installed on this host
# (/usr/lib/<triplet>) are found by the loader through qemu, which looks for
# a path under ROOT first and then on the host. A machine whose multiarch
# packages cannot be installed beside the host's own (their versions must
# match the host's exactly) has them unpacked by `scripts/setup cross` into a
# directory of its own instead, PLOVIX_TARGET_LIBS, searched first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${plovix_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${plovix_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${plovix_triplet})

set(PLOVIX_TARGET_ROOT /usr/${plovix_triplet} CACHE PATH
    "The target's library root: its loader, C library and C++ runtime")
set(CMAKE_FIND_ROOT_PATH ${PLOVIX_TARGET_ROOT} /)
if(PLOVIX_TARGET_LIBS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${PLOVIX_TARGET_LIBS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files only, never the host's.
if(PLOVIX_TARGET_LIBS)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${PLOVIX_TARGET_LIBS})
  set(ENV{PKG_CONFIG_LIBDIR}
      "${PLOVIX_TARGET_LIBS}/usr/lib/${plovix_triplet}/pkgconfig:${PLOVIX_TARGET_LIBS}/usr/share/pkgconfig")
  # The libraries' own dependencies, found at link time where they stand.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${PLOVIX_TARGET_LIBS}/usr/lib/${plovix_triplet}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${PLOVIX_TARGET_LIBS}/usr/lib/${plovix_triplet}")
else()
  set(PKG_CONFIG_EXECUTABLE ${plovix_triplet}-pkg-config CACHE FILEPATH "")
endif()

find_program(PLOVIX_QEMU ${plovix_qemu})
if(NOT PLOVIX_QEMU)
  set(PLOVIX_QEMU ${plovix_qemu})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOVIX_QEMU} -L ${PLOVIX_TARGET_ROOT})
if(PLOVIX_TARGET_LIBS)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR
       -E LD_LIBRARY_PATH=${PLOVIX_TARGET_LIBS}/usr/lib/${plovix_triplet})
endif()
