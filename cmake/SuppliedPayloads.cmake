# The payloads that the build binds in but does not make, and their sizes in bytes.
set(SUPPLIED_PAYLOADS
    # File               Size
    "msvcp140.dll"       645504
    "ucrtbase.dll"       997056
    "vccorlib140.dll"    386712
    "vcruntime140.dll"   89248
    "Quenvaro.bin"       131072
    "ITERHPGen.exe"      248832
)

# Stops the configuration with one message that names every supplied file that
# is missing from DIR or has the wrong size. Files named in SKIP are made by
# the build itself and checked when they are made.
function(check_supplied_payloads dir)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SKIP")
    set(problems "")
    set(rows ${SUPPLIED_PAYLOADS})
    while(rows)
        list(POP_FRONT rows name size)
        if(name IN_LIST arg_SKIP)
            continue()
        endif()
        set(path "${dir}/${name}")
        if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
            string(APPEND problems "\n  missing: ${name}")
        else()
            file(SIZE "${path}" found)
            if(NOT found EQUAL size)
                string(APPEND problems "\n  wrong size: ${name} (expected ${size} bytes, found ${found})")
            endif()
        endif()
    endwhile()
    if(problems)
        message(FATAL_ERROR "SUPPLIED_PAYLOAD_DIR (${dir}) does not hold the supplied payloads:${problems}")
    endif()
endfunction()
