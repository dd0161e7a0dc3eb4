# Compiler settings shared by every library of the kit.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

find_program(KIT_CCACHE ccache)
if(KIT_CCACHE)
  # The test programs use precompiled headers, which ccache caches only
  # with this sloppiness.
  set(CMAKE_C_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${KIT_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${KIT_CCACHE})
endif()

# LLVM's linker links the large sanitizer test programs in a fraction of the
# time and processor of the default one; without it the default links.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KIT_HAVE_LLD)
if(KIT_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Many results are specified to the bit, so no fused multiply-add contraction
# and no fast-math; no -march=native so binaries run on any x86_64.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-strict-aliasing)


option(KIT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KIT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

option(KIT_TSAN "Build with ThreadSanitizer" OFF)
if(KIT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Sanitizer builds exist to run the tests: -O1 is what the sanitizers are
# tuned for and compiles several times faster than -O2, and line tables are
# all their reports need.
if(KIT_SANITIZE OR KIT_TSAN)
  add_compile_options(-O1 -g1)
endif()
