# SPDX-License-Identifier: MIT
# The usual hardening of a Linux distribution's binaries, for every target. Each flag is added
# only when the flags passed in (CXXFLAGS, which carries CPPFLAGS in a Debian build, and
# LDFLAGS) say nothing about it, so that a packager's or user's choice wins and no macro is
# defined twice. _FORTIFY_SOURCE needs optimisation, so it goes only into optimised builds.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

set(given_compile_flags "${CMAKE_CXX_FLAGS}")
set(given_link_flags "${CMAKE_EXE_LINKER_FLAGS}")

# A flag counts only if the compiler takes it without a word: some targets merely warn about
# what they cannot do (hppa: no stack protector, and a stack that grows upwards), and a flag
# that warns on every compile protects nothing.
function(harden_compile flag family)
  string(MAKE_C_IDENTIFIER "have${flag}" result)
  if(NOT given_compile_flags MATCHES "${family}")
    set(CMAKE_REQUIRED_FLAGS -Werror)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
      add_compile_options(${flag})
    endif()
  endif()
endfunction()

harden_compile(-fstack-protector-strong "-f(no-)?stack-protector")
harden_compile(-fstack-clash-protection "-f(no-)?stack-clash-protection")
# Control-flow protection: x86 and arm64 each take only their own flag.
harden_compile(-fcf-protection "-f(no-)?cf-protection")
harden_compile(-mbranch-protection=standard "-mbranch-protection")

if(NOT given_compile_flags MATCHES "_FORTIFY_SOURCE")
  # Level 3 where the compiler can size objects at run time (GCC 12, clang 9 and later).
  check_cxx_source_compiles([[
    int main(int, char** argv) { return __builtin_dynamic_object_size(argv[0], 0) == 0; }]]
    have_dynamic_object_size)
  if(have_dynamic_object_size)
    set(fortify_level 3)
  else()
    set(fortify_level 2)
  endif()
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=${fortify_level}>")
endif()

if(NOT given_link_flags MATCHES "relro|-z,now|-z now")
  check_linker_flag(CXX "-Wl,-z,relro,-z,now" have_relro_now)
  if(have_relro_now)
    add_link_options("-Wl,-z,relro,-z,now")
  endif()
endif()

# A static link (-static) makes a binary with no loader to relocate it: PIE there is for
# -static-pie to ask for, and clang warns that -pie goes unused.
if(NOT given_compile_flags MATCHES "-f(no-)?(PIE|pie|PIC|pic)" AND
   NOT given_link_flags MATCHES "-(no-)?pie|(^| )-static( |$)")
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
