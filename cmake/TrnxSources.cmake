# Source lists shared by the stub image, the native libraries and the
# Win32 test programs: the same files run in every host.
set(TRNX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

file(GLOB TRNX_DECODER_SOURCES CONFIGURE_DEPENDS ${TRNX_ROOT}/decoder/*.cpp)
# The decoding of items for readers other than the stub (the tools, their
# tests and fuzz targets) is hosted C++ that the freestanding stub neither
# needs nor can link: it is kept out of the decoder's list, which the stub
# links, and the tools add it by its own name.
set(TRNX_ITEM_DECODING_SOURCES ${TRNX_ROOT}/decoder/item_decoding.cpp)
list(FILTER TRNX_DECODER_SOURCES EXCLUDE REGEX "/item_decoding\\.cpp$")

# What the stub links and the tools share: the global record, the command
# line, the stub's header read (stub/package_header.cpp; the tools'
# readers and writers are the trnx_library, tools/library/CMakeLists.txt),
# the display arithmetic and the decoder.
set(TRNX_CORE_SOURCES
    ${TRNX_ROOT}/record/stub_record.cpp
    ${TRNX_ROOT}/stub/command_line.cpp
    ${TRNX_ROOT}/stub/messages.cpp
    ${TRNX_ROOT}/stub/package_header.cpp
    ${TRNX_ROOT}/display/display_math.cpp
    ${TRNX_DECODER_SOURCES})

# The tools' library (trnx_library, tools/library/CMakeLists.txt): byte
# helpers, the bitmap writer, the stub image's reader, the package writer,
# the package reader (one file per job) with its input, and the cut into
# volumes.  The stub's own header read is in TRNX_CORE_SOURCES above, not
# here; the reader decodes through TRNX_ITEM_DECODING_SOURCES.
set(TRNX_LIBRARY_READER_SOURCES
    ${TRNX_ROOT}/package/bytes.cpp
    ${TRNX_ROOT}/tools/library/bitmap.cpp
    ${TRNX_ROOT}/tools/library/stub_image.cpp
    ${TRNX_ROOT}/tools/library/execution_level.cpp
    ${TRNX_ROOT}/tools/library/resource_section.cpp
    ${TRNX_ROOT}/tools/library/icon.cpp
    ${TRNX_ROOT}/tools/library/package_input.cpp
    ${TRNX_ROOT}/tools/library/package_probe.cpp
    ${TRNX_ROOT}/tools/library/header_fields.cpp
    ${TRNX_ROOT}/tools/library/item_name_encoding.cpp
    ${TRNX_ROOT}/tools/library/zip_local_header.cpp
    ${TRNX_ROOT}/tools/library/item_checks.cpp
    ${TRNX_ROOT}/tools/library/package_walk.cpp)
# The reading side above is all that trnx.exe (the inspect verbs on
# Windows) needs, the manifest's level with it; the writer and the cut into
# volumes compress with libdeflate, and the icon's pictures are PNG files
# (libpng), which only the native build has.
set(TRNX_LIBRARY_SOURCES
    ${TRNX_LIBRARY_READER_SOURCES}
    ${TRNX_ROOT}/tools/library/package_writer.cpp
    ${TRNX_ROOT}/tools/library/deflate_pieces.cpp
    ${TRNX_ROOT}/tools/library/volumes.cpp
    ${TRNX_ROOT}/tools/library/palette_quantiser.cpp
    ${TRNX_ROOT}/tools/library/icon_picture.cpp)

# The windows themselves exist only on Windows.
set(TRNX_DISPLAY_SOURCES
    ${TRNX_ROOT}/display/windows.cpp
    ${TRNX_ROOT}/display/window_proc.cpp)
