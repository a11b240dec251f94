# Source lists shared by the stub image, the native libraries and the
# Win32 test programs: the same files run in every host.
set(TRNX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

file(GLOB TRNX_DECODER_SOURCES CONFIGURE_DEPENDS ${TRNX_ROOT}/decoder/*.cpp)

# Everything the stub and the tools share: the global record, the command
# line, the header read, the display arithmetic and the decoder.
set(TRNX_CORE_SOURCES
    ${TRNX_ROOT}/stub/stub_record.cpp
    ${TRNX_ROOT}/stub/command_line.cpp
    ${TRNX_ROOT}/stub/messages.cpp
    ${TRNX_ROOT}/package/package_header.cpp
    ${TRNX_DECODER_SOURCES})
if(EXISTS ${TRNX_ROOT}/display/display_math.cpp)
  list(APPEND TRNX_CORE_SOURCES ${TRNX_ROOT}/display/display_math.cpp)
endif()

# The windows themselves exist only on Windows.
file(GLOB TRNX_DISPLAY_SOURCES CONFIGURE_DEPENDS ${TRNX_ROOT}/display/*.cpp)
list(FILTER TRNX_DISPLAY_SOURCES EXCLUDE REGEX "display_math\\.cpp$")
