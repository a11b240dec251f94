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

# The test splash bitmap, drawn into `output`
# (tests/win32/common/make_test_splash.py).
function(trnx_test_splash output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TRNX_PYTHON} ${TRNX_ROOT}/tests/win32/common/make_test_splash.py ${output}
    DEPENDS ${TRNX_ROOT}/tests/win32/common/make_test_splash.py)
endfunction()
