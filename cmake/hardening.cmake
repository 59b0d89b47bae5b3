# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all): checked string and memory functions, stack protection,
# and the program's relocations resolved at start and then made read-only.
# Not for the sanitizer and fuzzer builds, whose run-times replace those
# functions and watch the stack themselves, nor for the page.
if(TARNWICK_SANITIZE OR TARNWICK_FUZZ OR EMSCRIPTEN)
  return()
endif()
# glibc's checked functions need the optimiser (and warn without it), so not
# in a Debug build; the -U drops a level a compiler may already set.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                    -fstack-protector-strong -fstack-clash-protection)
add_link_options(LINKER:-z,relro LINKER:-z,now)
