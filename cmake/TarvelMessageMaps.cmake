# A message map may name a handler by its bare member name (ON_MESSAGE(id,
# OnSomething)), as older code does; GCC accepts that form of pointer to
# member only with -fms-extensions. The option is needed only where such a
# message map is written, never by the headers or by message maps that use
# &Class::Member, so it is PRIVATE to the targets that have one and stays out
# of every library's usage requirements.
# clang has no such extension: code built with it writes &Class::Member.
function(tarvel_message_map_syntax target)
  target_compile_options(${target} PRIVATE -fms-extensions)
endfunction()
