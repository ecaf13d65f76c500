# add_updater(<target> [REPLACE <file> <path> [<file> <path>...]]) makes an
# updater executable: the update sequence (object library update_sequence) with
# its payloads and manifest bound in. Each file is bound from exactly one path:
# the supplied files from SUPPLIED_PAYLOAD_DIR, the settings files and the
# manifest from payloads/, and a file named in REPLACE from the path given for
# it (relative paths start at the current source folder). The target gets its
# own copy of payloads/payloads.rc.in that names every file by its absolute path.
function(add_updater target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "REPLACE")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "add_updater(${target}): unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()

    # File name -> path, set as variables of that name for the template's @file@.
    set(files "")
    set(rows ${SUPPLIED_PAYLOADS})
    while(rows)
        list(POP_FRONT rows name size)
        list(APPEND files "${name}")
        set("${name}" "${SUPPLIED_PAYLOAD_DIR}/${name}")
    endwhile()
    foreach(name dummyByte.ini PDcheck.ini PDFirmwareUpdate.manifest)
        list(APPEND files "${name}")
        set("${name}" "${PROJECT_SOURCE_DIR}/payloads/${name}")
    endforeach()

    list(LENGTH arg_REPLACE count)
    math(EXPR odd "${count} % 2")
    if(odd OR "REPLACE" IN_LIST arg_KEYWORDS_MISSING_VALUES)
        message(FATAL_ERROR "add_updater(${target}): REPLACE takes pairs of a file name and a path")
    endif()
    set(replacements ${arg_REPLACE})
    while(replacements)
        list(POP_FRONT replacements name path)
        if(NOT name IN_LIST files)
            list(JOIN files ", " bound)
            message(FATAL_ERROR "add_updater(${target}): REPLACE names \"${name}\", which is not bound; "
                                "the bound files are: ${bound}")
        endif()
        cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
        set("${name}" "${path}")
    endwhile()

    # The resource compiler reads a quoted name with C-style escapes: a double
    # quote ends it early and a backslash changes it. A relative name would be
    # searched for.
    set(payload_files "")
    foreach(name IN LISTS files)
        set(path "${${name}}")
        if(path MATCHES "[\"\\\\]" OR NOT IS_ABSOLUTE "${path}")
            message(FATAL_ERROR "add_updater(${target}): cannot bind ${name} from \"${path}\": "
                                "the path must be absolute and hold no double quote or backslash")
        endif()
        list(APPEND payload_files "${path}")
    endforeach()

    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}/payloads.rc")
    configure_file("${PROJECT_SOURCE_DIR}/payloads/payloads.rc.in" "${script}" @ONLY)
    add_executable(${target} "${script}")
    target_link_libraries(${target} PRIVATE update_sequence)

    # The resource compiler reads the payloads: a changed payload rebuilds.
    set_property(SOURCE "${script}" TARGET_DIRECTORY ${target} PROPERTY OBJECT_DEPENDS "${payload_files}")
    if(TARGET standin_payloads)
        add_dependencies(${target} standin_payloads)
    endif()
endfunction()
