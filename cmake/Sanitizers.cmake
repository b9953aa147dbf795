if(TALLISYN_SANITIZE)
  # GCC leaves float-to-integer overflow out of "undefined"; absurd sizes in
  # damaged files reach exactly such conversions.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(TALLISYN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(TALLISYN_FUZZ)
  # Every layer gets coverage instrumentation; only the fuzz programs link
  # libFuzzer's main.
  # Undefined behaviour stops the run, so that it leaves an input behind
  # like any other finding.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
