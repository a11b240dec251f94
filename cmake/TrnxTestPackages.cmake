# Packages for the Win32 tests, built at build time by the native package
# writer (trnx-make-package) from the stub and an engine of this tree.
#
# trnx_make_package(OUTPUT file ENGINE target SCRIPT file SPLASH file
#                   [ITEMS file...] [OPTIONS make-package options...])
function(trnx_make_package)
  cmake_parse_arguments(P "" "OUTPUT;ENGINE;SCRIPT;SPLASH" "ITEMS;OPTIONS" ${ARGN})
  set(_items)
  foreach(_item ${P_ITEMS})
    list(APPEND _items --item ${_item})
  endforeach()
  get_filename_component(_name ${P_OUTPUT} NAME_WE)
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND ${TRNX_HOST_TOOLS}/trnx-make-package --stub $<TARGET_FILE:stub>
      --splash ${P_SPLASH} --script ${P_SCRIPT} --engine $<TARGET_FILE:${P_ENGINE}>
      ${_items} ${P_OPTIONS} -o ${P_OUTPUT}
    DEPENDS stub ${P_ENGINE} ${P_SPLASH} ${P_SCRIPT} ${P_ITEMS} ${TRNX_HOST_TOOLS}/trnx-make-package
    COMMENT "Building test package ${_name}")
endfunction()

# The example splash bitmap, drawn by trnx-make-splash into `output`.
function(trnx_make_splash output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TRNX_HOST_TOOLS}/trnx-make-splash ${output}
    DEPENDS ${TRNX_HOST_TOOLS}/trnx-make-splash)
endfunction()
