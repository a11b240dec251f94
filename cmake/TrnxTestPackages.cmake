# Packages for the Win32 tests, built at build time by `trnx build` of the
# native tree from the stub and an engine of this tree.
#
# trnx_build_package(OUTPUT file ENGINE target SCRIPT file SPLASH file
#                    [ITEMS file...] [PACKAGE "key = value"...]
#                    [ENGINE_KEYS "key = value"...]
#                    [DAMAGE --break-crc N | --size-delta D])
#
# writes a description beside OUTPUT: the [engine] form with ENGINE's
# library, SCRIPT and ITEMS, plus the PACKAGE lines in [package] and the
# ENGINE_KEYS lines in [engine].  DAMAGE then spoils the built package on
# purpose (tests/win32/common/damage_package.py).
find_program(TRNX_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TRNX_PYTHON python3 REQUIRED)
set(TRNX_COMMAND ${TRNX_HOST_TOOLS}/../trnx)

# trnx_header_flags(VAR BYTE0 BYTE1 BYTE2 BYTE3) sets VAR to a
# description's header_flags line: each byte an expression of numbers and
# the flag names of package/format.h, separated by blanks
# ("PLACEMENT_MAXIMISED | HF0_FRAMED").
file(STRINGS ${TRNX_ROOT}/package/format.h _trnx_flag_defines
  REGEX "^#define (HF[0-3]_[A-Z_]+|PLACEMENT_[A-Z_]+) +(0x[0-9A-Fa-f]+|[0-9]+)")
foreach(_define ${_trnx_flag_defines})
  string(REGEX REPLACE "^#define ([A-Z0-9_]+) +([0-9A-Fa-fx]+).*" "\\1" _name "${_define}")
  string(REGEX REPLACE "^#define ([A-Z0-9_]+) +([0-9A-Fa-fx]+).*" "\\2" _value "${_define}")
  set(_TRNX_FLAG_${_name} ${_value})
endforeach()
function(trnx_header_flags var)
  set(_bytes)
  foreach(_expression ${ARGN})
    string(REPLACE " " ";" _tokens "${_expression}")
    set(_numeric)
    foreach(_token ${_tokens})
      if(_token MATCHES "^[A-Z][A-Z0-9_]*$")
        if(NOT DEFINED _TRNX_FLAG_${_token})
          message(FATAL_ERROR "trnx_header_flags: ${_token} is no flag of package/format.h")
        endif()
        set(_token ${_TRNX_FLAG_${_token}})
      endif()
      string(APPEND _numeric " ${_token}")
    endforeach()
    math(EXPR _byte "${_numeric}" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND _bytes ${_byte})
  endforeach()
  list(LENGTH _bytes _count)
  if(NOT _count EQUAL 4)
    message(FATAL_ERROR "trnx_header_flags: 4 bytes, not ${_count}")
  endif()
  list(JOIN _bytes ", " _joined)
  set(${var} "header_flags = [${_joined}]" PARENT_SCOPE)
endfunction()

function(trnx_build_package)
  cmake_parse_arguments(P "" "OUTPUT;ENGINE;SCRIPT;SPLASH" "ITEMS;PACKAGE;ENGINE_KEYS;DAMAGE" ${ARGN})
  get_filename_component(_name ${P_OUTPUT} NAME_WE)
  get_filename_component(_dir ${P_OUTPUT} DIRECTORY)
  set(_toml ${_dir}/${_name}.toml)
  # Paths as TOML literal strings: no escapes inside.
  set(_items "")
  foreach(_item ${P_ITEMS})
    string(APPEND _items "'${_item}', ")
  endforeach()
  string(JOIN "\n" _package_keys ${P_PACKAGE})
  string(JOIN "\n" _engine_keys ${P_ENGINE_KEYS})
  file(GENERATE OUTPUT ${_toml} CONTENT
"[package]
splash = '${P_SPLASH}'
${_package_keys}

[engine]
library = '$<TARGET_FILE:${P_ENGINE}>'
script = '${P_SCRIPT}'
items = [${_items}]
${_engine_keys}
")
  set(_damage)
  if(P_DAMAGE)
    set(_damage COMMAND ${TRNX_PYTHON} ${TRNX_ROOT}/tests/win32/common/damage_package.py ${P_OUTPUT} ${P_DAMAGE})
  endif()
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND ${TRNX_COMMAND} build ${_toml} --stub $<TARGET_FILE:stub> -q -o ${P_OUTPUT}
    ${_damage}
    DEPENDS stub ${P_ENGINE} ${P_SPLASH} ${P_SCRIPT} ${P_ITEMS} ${TRNX_COMMAND} ${_toml}
      ${TRNX_ROOT}/tests/win32/common/damage_package.py ${TRNX_ROOT}/package/format.h
    COMMENT "Building test package ${_name}")
endfunction()

# The test splash bitmap, drawn into `output` by the native tree's
# tests/native/common/make_test_splash.
set(TRNX_MAKE_TEST_SPLASH ${TRNX_HOST_TOOLS}/../tests/native/common/make_test_splash)
function(trnx_test_splash output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TRNX_MAKE_TEST_SPLASH} ${output}
    DEPENDS ${TRNX_MAKE_TEST_SPLASH})
endfunction()
