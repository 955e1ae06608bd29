# What the shipped module file asks of the system it runs on, read off the
# file as the loader reads it, and held to what the README promises.
#
#   cmake -DMODULE=... -DREADME=... -DOBJDUMP=... -DOBJCOPY=... [-DCC=...]
#         -DKIND=elf32|elf64|pe32 -P platform.cmake
#
# Every kind: at most 96 KiB once stripped as it is shipped.
# ELF: the newest glibc symbol version it needs is the one the README names
# for that file, and it carries DT_HASH, which loaders before DT_GNU_HASH
# read.
# PE: the Windows version in its header is the one the README names; it
# has no thread-local storage, imports no vectored exception handler, and
# every KERNEL32 function it imports is declared by the Windows headers
# for that version (CC compiles a file that takes each one's address);
# from msvcrt it imports only functions of the C standard of 1989.

cmake_minimum_required(VERSION 3.25)

function(fail)
  message(FATAL_ERROR "${ARGV}")
endfunction()

function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("${ARGN} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${README}" readme)
string(REGEX REPLACE "[ \n]+" " " readme "${readme}")

# Stripped as scripts/run ships it.
get_filename_component(name "${MODULE}" NAME)
set(stripped "${CMAKE_CURRENT_BINARY_DIR}/platform-${KIND}-${name}")
run(ignored ${OBJCOPY} --strip-debug --strip-unneeded "${MODULE}" "${stripped}")
file(SIZE "${stripped}" size)
file(REMOVE "${stripped}")
if(size GREATER 98304)
  fail("${MODULE}: ${size} bytes stripped, more than 96 KiB")
endif()
message(STATUS "${name}: ${size} bytes stripped")

if(KIND STREQUAL "elf32" OR KIND STREQUAL "elf64")
  run(symbols ${OBJDUMP} -T "${MODULE}")
  string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
  set(newest "0")
  foreach(v IN LISTS versions)
    string(REPLACE "GLIBC_" "" v "${v}")
    if(v VERSION_GREATER newest)
      set(newest "${v}")
    endif()
  endforeach()
  if(KIND STREQUAL "elf32")
    set(claim "glibc ([0-9.]+) or later for the i386 file")
  else()
    set(claim "([0-9.]+) or later for the x86-64 one")
  endif()
  if(NOT readme MATCHES "${claim}")
    fail("the README does not say which glibc the ${KIND} file needs")
  endif()
  if(NOT CMAKE_MATCH_1 VERSION_EQUAL newest)
    fail("the README says glibc ${CMAKE_MATCH_1}; the file needs ${newest}")
  endif()
  run(dynamic ${OBJDUMP} -p "${MODULE}")
  if(NOT dynamic MATCHES "\n  HASH ")
    fail("${MODULE} has no DT_HASH table")
  endif()
  message(STATUS "needs glibc ${newest}, has DT_HASH")
  return()
endif()

run(headers ${OBJDUMP} -p "${MODULE}")
string(REGEX MATCH "MajorOSystemVersion[ \t]+([0-9]+)" ignored "${headers}")
set(major ${CMAKE_MATCH_1})
string(REGEX MATCH "MinorOSystemVersion[ \t]+([0-9]+)" ignored "${headers}")
set(minor ${CMAKE_MATCH_1})
set(windows_5.0 "Windows 2000")
set(windows_5.1 "Windows XP")
set(windows_6.0 "Windows Vista")
set(windows_6.1 "Windows 7")
set(system "${windows_${major}.${minor}}")
if(NOT system)
  fail("${MODULE}: operating system version ${major}.${minor} has no name here")
endif()
if(NOT readme MATCHES "on Windows: ${system} or later")
  fail("the README does not say the DLL needs ${system} or later, as its header does")
endif()

run(sections ${OBJDUMP} -h "${MODULE}")
if(sections MATCHES " \\.tls ")
  fail("${MODULE} has a .tls section")
endif()

# The import table: a "DLL Name:" line, then one line per function.
string(REPLACE "\n" ";" lines "${headers}")
set(dll "")
set(kernel32 "")
set(msvcrt "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
  elseif(dll AND line MATCHES "^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_]*)$")
    if(dll STREQUAL "kernel32.dll")
      list(APPEND kernel32 ${CMAKE_MATCH_1})
    elseif(dll STREQUAL "msvcrt.dll")
      list(APPEND msvcrt ${CMAKE_MATCH_1})
    else()
      fail("${MODULE} imports from ${dll}")
    endif()
  elseif(line MATCHES "^[^\t]")
    set(dll "")
  endif()
endforeach()
if(NOT kernel32 OR NOT msvcrt)
  fail("no imports read from ${MODULE}")
endif()
if("AddVectoredExceptionHandler" IN_LIST kernel32)
  fail("${MODULE} imports AddVectoredExceptionHandler")
endif()

set(c89 abort abs atexit atof atoi atol bsearch calloc div exit free getenv labs ldiv malloc
    mblen mbstowcs mbtowc qsort rand realloc srand strtod strtol strtoul system wcstombs wctomb
    memchr memcmp memcpy memmove memset strcat strchr strcmp strcoll strcpy strcspn strerror
    strlen strncat strncmp strncpy strpbrk strrchr strspn strstr strtok strxfrm)
foreach(f IN LISTS msvcrt)
  if(NOT f IN_LIST c89)
    fail("${MODULE} imports ${f} from msvcrt.dll, not a C89 function")
  endif()
endforeach()

math(EXPR winnt "${major} * 256 + ${minor}" OUTPUT_FORMAT HEXADECIMAL)
set(source "#define _WIN32_WINNT ${winnt}\n#include <windows.h>\nvoid *const imports[] = {\n")
foreach(f IN LISTS kernel32)
  string(APPEND source "    (void *)&${f},\n")
endforeach()
string(APPEND source "};\n")
set(probe "${CMAKE_CURRENT_BINARY_DIR}/platform-imports.c")
file(WRITE "${probe}" "${source}")
execute_process(COMMAND ${CC} -c -Werror "${probe}" -o "${probe}.o"
                RESULT_VARIABLE status ERROR_VARIABLE err)
file(REMOVE "${probe}" "${probe}.o")
if(NOT status EQUAL 0)
  fail("a KERNEL32 import is not in ${system}'s headers: ${err}")
endif()
message(STATUS "${system} or later; imports ${kernel32} ${msvcrt}")
