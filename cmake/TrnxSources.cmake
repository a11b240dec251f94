# Source lists shared by the stub image, the native libraries and the
# Win32 test programs: the same files run in every host.
set(TRNX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

file(GLOB TRNX_DECODER_SOURCES CONFIGURE_DEPENDS ${TRNX_ROOT}/decoder/*.cpp)

# What the stub links and the tools share: the global record, the command
# line, the stub's header read (package/package_header.cpp; the tools'
# readers and writers are the trnx_package library, package/CMakeLists.txt),
# the display arithmetic and the decoder.
set(TRNX_CORE_SOURCES
    ${TRNX_ROOT}/stub/stub_record.cpp
    ${TRNX_ROOT}/stub/command_line.cpp
    ${TRNX_ROOT}/stub/messages.cpp
    ${TRNX_ROOT}/package/package_header.cpp
    ${TRNX_ROOT}/display/display_math.cpp
    ${TRNX_DECODER_SOURCES})

# The windows themselves exist only on Windows.
set(TRNX_DISPLAY_SOURCES
    ${TRNX_ROOT}/display/windows.cpp
    ${TRNX_ROOT}/display/window_proc.cpp)
