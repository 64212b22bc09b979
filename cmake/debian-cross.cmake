# What the Linux cross builds share: Debian's cross compiler for the machine
# (cmake/<triplet>.cmake sets plovix_triplet and plovix_qemu first), the
# machine's own libraries from Debian's multiarch packages, and qemu-user to
# run what is built. This host has no binfmt_misc, so a target program runs
# only through the emulator, named here for CTest: every test command that
# names a target program is run through it.
#
# For a machine whose multiarch packages are installed on this host (libc6,
# libtinfo6 and the rest, under /lib/<triplet> and /usr/lib/<triplet>) that is
# `qemu-ARCH -L / program ...`: the target's loader and libraries stand where
# the target has them. The cross compiler's copy of the C library
# (/usr/<triplet>) is for linking only: it is an older build, whose forked
# children hang or crash under qemu-user.
#
# A machine whose multiarch packages cannot be installed beside the host's
# own has them unpacked by `scripts/setup cross` into a root of their own,
# PLOVIX_TARGET_ROOT, which serves for building too. Its programs are run by
# its loader, started by the emulator, with the root's library directories
# and character-set converters: `qemu-ARCH -L ROOT` would not do, since qemu
# then takes every absolute path the program opens under ROOT where one
# exists there, "/" itself included, and a walk from the root directory would
# see the library root instead of the machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${plovix_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${plovix_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${plovix_triplet})

if(NOT DEFINED PLOVIX_TARGET_ROOT)
  set(PLOVIX_TARGET_ROOT /)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${plovix_triplet} ${PLOVIX_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(PLOVIX_TARGET_ROOT STREQUAL "/")
  # Debian's pkg-config for the machine reads its multiarch .pc files only.
  set(PKG_CONFIG_EXECUTABLE ${plovix_triplet}-pkg-config CACHE FILEPATH "")
else()
  # The target's .pc files, their paths taken as under the root.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${PLOVIX_TARGET_ROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      "${PLOVIX_TARGET_ROOT}/usr/lib/${plovix_triplet}/pkgconfig:${PLOVIX_TARGET_ROOT}/usr/share/pkgconfig")
  # The libraries' own dependencies, and those a linker script names (as
  # libncursesw.so does), are found where they stand.
  # Debian's packages put some in /lib, some in /usr/lib.
  set(link_flags "")
  foreach(dir ${PLOVIX_TARGET_ROOT}/lib/${plovix_triplet} ${PLOVIX_TARGET_ROOT}/usr/lib/${plovix_triplet})
    string(APPEND link_flags " -L${dir} -Wl,-rpath-link,${dir}")
  endforeach()
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
endif()

find_program(PLOVIX_QEMU ${plovix_qemu})
if(NOT PLOVIX_QEMU)
  set(PLOVIX_QEMU ${plovix_qemu})
endif()
if(PLOVIX_TARGET_ROOT STREQUAL "/")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOVIX_QEMU} -L /)
else()
  set(libs ${PLOVIX_TARGET_ROOT}/lib/${plovix_triplet}:${PLOVIX_TARGET_ROOT}/usr/lib/${plovix_triplet})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOVIX_QEMU}
      -E GCONV_PATH=${PLOVIX_TARGET_ROOT}/usr/lib/${plovix_triplet}/gconv
      ${PLOVIX_TARGET_ROOT}/lib/${plovix_loader} --library-path ${libs})
endif()
