# The flags of the page's build (configured under emcmake; web/ builds the
# page): every object of the libraries and of the page is compiled with
# these and nothing else, so no build type adds any.
#
# QV_WEB_EH: exceptions as WebAssembly's own (wasm), or the older JavaScript
# ones (js), which every browser runs but which make each call that may
# throw slower. QV_WEB_OPT: the optimisation flags.
set(QV_WEB_EH "wasm" CACHE STRING "The page's exceptions: wasm (WebAssembly's own) or js")
set_property(CACHE QV_WEB_EH PROPERTY STRINGS wasm js)
set(QV_WEB_OPT "-O2" CACHE STRING "The page's optimisation flags")
if(QV_WEB_EH STREQUAL "wasm")
  set(QV_WEB_EH_FLAG -fwasm-exceptions)
elseif(QV_WEB_EH STREQUAL "js")
  set(QV_WEB_EH_FLAG -fexceptions)
else()
  message(FATAL_ERROR "QV_WEB_EH is wasm or js, not ${QV_WEB_EH}")
endif()
separate_arguments(qv_web_opt UNIX_COMMAND "${QV_WEB_OPT}")
# The string members that libc++ builds into its library are used from
# there unless _LIBCPP_DISABLE_EXTERN_TEMPLATE is set; Debian's copy of that
# library is built without inlining, which made every append a dozen calls
# (strings ran 17 % slower).
# The interpreter's small header functions (the token reader above all)
# are inlined natively by GCC but left as calls by clang's usual limit
# (225): each call of the wasm costs more than the function's work, and
# the benchmarks ran 15-25 % slower for it. 1000 inlines them; the player
# grows by 40 % (150 KB, 30 KB gzipped).
add_compile_options(${qv_web_opt} ${QV_WEB_EH_FLAG} -D_LIBCPP_DISABLE_EXTERN_TEMPLATE
                    "SHELL:-mllvm -inline-threshold=1000")
add_link_options(${qv_web_opt} ${QV_WEB_EH_FLAG})
