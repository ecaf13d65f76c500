# add_updater(<target> [<folder>...]) makes an updater executable: the update
# sequence (object library update_sequence) with the payloads and manifest of
# the resource script bound in. The script names its files bare; they are
# sought in the given folders first, then in payloads/ and SUPPLIED_PAYLOAD_DIR.
function(add_updater target)
    set(script "${PROJECT_SOURCE_DIR}/payloads/payloads.rc")
    set(folders ${ARGN} "${PROJECT_SOURCE_DIR}/payloads" "${SUPPLIED_PAYLOAD_DIR}")
    add_executable(${target} "${script}")
    target_link_libraries(${target} PRIVATE update_sequence)
    target_include_directories(${target} PRIVATE "$<$<COMPILE_LANGUAGE:RC>:${folders}>")

    # The resource compiler reads the payloads: a changed payload rebuilds.
    set(payload_files "${SUPPLIED_PAYLOADS}")
    list(FILTER payload_files EXCLUDE REGEX "^[0-9]+$")
    list(TRANSFORM payload_files PREPEND "${SUPPLIED_PAYLOAD_DIR}/")
    list(APPEND payload_files "${PROJECT_SOURCE_DIR}/payloads/dummyByte.ini"
         "${PROJECT_SOURCE_DIR}/payloads/PDcheck.ini" "${PROJECT_SOURCE_DIR}/payloads/PDFirmwareUpdate.manifest")
    set_property(SOURCE "${script}" TARGET_DIRECTORY ${target} PROPERTY OBJECT_DEPENDS "${payload_files}")
    if(TARGET standin_payloads)
        add_dependencies(${target} standin_payloads)
    endif()
endfunction()
