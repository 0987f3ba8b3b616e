# The flags of the libFuzzer build (QV_FUZZ, see fuzz/): every object with
# libFuzzer's coverage and the address and undefined-behaviour sanitizers;
# only the fuzz targets link libFuzzer itself (and its main).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "the fuzz targets need clang (cmake --preset fuzz, or CC=clang CXX=clang++)")
endif()
set(QV_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${QV_FUZZ_FLAGS})
add_link_options(${QV_FUZZ_FLAGS})
# A vector's bytes between its size and its capacity are poisoned too, so
# that a read past the end of a shrunk buffer (a font image) is reported.
add_compile_definitions(_GLIBCXX_SANITIZE_VECTOR=1)
