# The hardening that Debian builds its packages with, on by default for release
# builds on ELF systems: a strong stack protector, stack clash and control-flow
# protection where the target's compiler has them, fortified library calls, a
# position-independent executable, and relocations read-only with every symbol
# bound at start (full RELRO). No build path is left in what is compiled.

option(MACROLIST_HARDEN "Build release builds with the hardening flags of Debian's packages" ON)

if(MACROLIST_HARDEN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND NOT MACROLIST_SANITIZE AND NOT MACROLIST_FUZZ)
  add_compile_options(-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -Wformat
                      -Werror=format-security -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  # Stack clash protection is there for x86, ARM64 and s390x, not for 32-bit ARM;
  # control-flow protection for x86 only.
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "MACROLIST_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
