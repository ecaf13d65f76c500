# cmake -DSOURCE=... -DTARGET=... -DSIZE=... -P pad_to_size.cmake
# Copies SOURCE to TARGET and pads the copy with zero bytes to exactly SIZE
# bytes; Windows loads a program whatever follows its image.
file(SIZE "${SOURCE}" source_size)
if(source_size GREATER SIZE)
    message(FATAL_ERROR "${SOURCE} is ${source_size} bytes, more than the ${SIZE} it must be padded to")
endif()
file(COPY_FILE "${SOURCE}" "${TARGET}")
execute_process(COMMAND truncate -s "${SIZE}" "${TARGET}" COMMAND_ERROR_IS_FATAL ANY)
