function text = help_example(name)
% HELP_EXAMPLE  The code of the Example section of NAME's help text, without
% its comments. The tests of help texts run the examples with it.
  lines = strsplit(get_help_text(name), "\n");
  first = find(! cellfun(@isempty, regexp(lines, '^\s*Example')), 1) + 1;
  last = find(! cellfun(@isempty, regexp(lines, '^\s*See also')), 1) - 1;
  lines = strtrim(lines(first:last));
  text = strjoin(lines(! strncmp(lines, "%", 1)), "\n");
endfunction
