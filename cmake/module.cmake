# The module file the host loads: corvalume.p at the top of the build tree.
#
# It exports `_mod_descrip` alone and needs only the C library at run time:
# it uses nothing of the C++ runtime, links what it needs of libgcc in,
# hides everything that is not the record, and calls no maths library.

# The numerics: basic IEEE-754 operations only.  -fno-math-errno lets a
# square root be the processor's instruction rather than a library call.
add_library(corvalume_math STATIC
  math/accurate.cpp
  math/big.cpp
  math/enclose.cpp
  math/exact.cpp
  math/exp.cpp
  math/lanes.cpp
  math/log.cpp
  math/pair_fma.cpp
  math/pair_sse2.cpp
  math/pow.cpp
  math/rim.cpp
  math/tables.cpp
  math/wide.cpp
)
target_link_libraries(corvalume_math PUBLIC corvalume_flags)
# The escalation past the last pass runs for no input known: small rather
# than fast (integer arithmetic only, so its bits are the same either way).
set_source_files_properties(math/enclose.cpp math/wide.cpp PROPERTIES COMPILE_OPTIONS -Os)
target_compile_options(corvalume_math PRIVATE -fno-exceptions -fno-rtti)
set_target_properties(corvalume_math PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

# Decimal text: integer arithmetic only.
add_library(corvalume_decimal STATIC
  decimal/digits.cpp
  decimal/exact_write.cpp
  decimal/fast_read.cpp
  decimal/layout.cpp
  decimal/natural.cpp
  decimal/powers.cpp
  decimal/read.cpp
  decimal/shortest.cpp
  decimal/six.cpp
  decimal/write.cpp
)
target_link_libraries(corvalume_decimal PUBLIC corvalume_flags)
target_compile_options(corvalume_decimal PRIVATE -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections)
set_target_properties(corvalume_decimal PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

# The servers, for the module file and for the checker's faulty fixtures.
add_library(corvalume_core STATIC
  panel/interface.cpp
  shader/evaluate.cpp
  shader/handler.cpp
  shader/persist.cpp
)
target_link_libraries(corvalume_core PUBLIC corvalume_flags corvalume_math corvalume_decimal)
target_compile_options(corvalume_core PRIVATE -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections)
set_target_properties(corvalume_core PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

add_library(corvalume MODULE module/module.cpp)
target_link_libraries(corvalume PRIVATE corvalume_flags corvalume_core)
target_compile_options(corvalume PRIVATE -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections)
set_target_properties(corvalume PROPERTIES
  PREFIX ""
  SUFFIX ".p"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/module/exports.map)
if(WIN32)
  # A DLL that exports the record alone (marked for export in the source)
  # and imports from KERNEL32 and msvcrt only, functions Windows XP has, as
  # its header says.  No C runtime start-up code (module/entry.cpp is the
  # entry point), so no thread-local storage, TLS callbacks or exception
  # handlers of the runtime's; of libgcc only the integer helpers.
  target_sources(corvalume PRIVATE module/entry.cpp)
  target_link_options(corvalume PRIVATE
    -nostdlib -Wl,-e,_corvalume_entry@12 -Wl,--gc-sections -Wl,--exclude-all-symbols
    -Wl,--no-insert-timestamp
    -Wl,--major-os-version=5 -Wl,--minor-os-version=1
    -Wl,--major-subsystem-version=5 -Wl,--minor-subsystem-version=1)
  # libgcc after every library that may need its integer helpers.
  target_link_libraries(corvalume PRIVATE corvalume_math corvalume_decimal msvcrt kernel32 gcc)
else()
  # DT_HASH beside DT_GNU_HASH, so that loaders older than glibc 2.5 find
  # the record.  The version script's path goes through -Xlinker, which
  # passes it whole: -Wl, would split it at a comma in the checkout's path.
  target_link_options(corvalume PRIVATE
    -static-libgcc
    "SHELL:-Xlinker \"--version-script=${PROJECT_SOURCE_DIR}/module/exports.map\""
    -Wl,--gc-sections -Wl,--as-needed -Wl,-z,relro -Wl,-z,now -Wl,--hash-style=both)
  # Sanitizer runtimes resolve their hooks at load time.
  if(NOT CORVALUME_SANITIZE)
    target_link_options(corvalume PRIVATE -Wl,-z,defs)
  endif()
endif()
# The 32-bit host may call in with its stack aligned to 4 bytes only: assume
# no more, and realign where aligned locals need it.
# (Clang has no such option: it realigns in every function that needs it.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CORVALUME_STACK_4 -mstackrealign)
else()
  set(CORVALUME_STACK_4 -mincoming-stack-boundary=2)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  foreach(target corvalume corvalume_math corvalume_core corvalume_decimal)
    target_compile_options(${target} PRIVATE ${CORVALUME_STACK_4})
  endforeach()
  # The record and the activations' SSE2 check, built without SSE, so that
  # a processor without it is refused rather than stopped (it does no
  # arithmetic).
  set_source_files_properties(module/module.cpp PROPERTIES
    COMPILE_OPTIONS "-mno-sse;-mno-sse2;-mfpmath=387")
endif()
# The sanitizer builds are debug builds, but the numerics run millions of
# times in their tests: optimised a little, as the sanitizers' authors
# advise, and still fully checked.
if(CORVALUME_SANITIZE)
  foreach(target corvalume_math corvalume_decimal corvalume_core)
    target_compile_options(${target} PRIVATE -O1)
  endforeach()
endif()
