function faults = matlab_faults(file)
% MATLAB_FAULTS  The Octave-only functions and syntax in the code of FILE,
% one "FILE:LINE: what" text each, in the order of the file. The code is
% what lies outside comments (the %! blocks of tests and demos are comments
% to MATLAB and run in Octave alone) and outside single-quoted texts.
  octave_only = {"print_usage", "columns", "rows", "nthargout", "ifelse", "merge", "index", "rindex", ...
                 "postpad", "prepad", "fdisp", "puts", "fputs", "printf", "fflush", "stdout", "stderr", ...
                 "endif", "endfor", "endwhile", "endfunction", "endswitch", "end_try_catch", ...
                 "unwind_protect", "unwind_protect_cleanup", "end_unwind_protect", "until"};
  faults = {};
  lines = strsplit(fileread(file), "\n");
  [codes, syntax] = cellfun(@code_of, lines, "UniformOutput", false);
  % A name that the file declares or assigns is a variable of the file.
  declared = codes(! cellfun(@isempty, regexp(codes, '^\s*function\>', "once")));
  outputs = regexp(codes, '^\s*\[([^\]]*)\]\s*=(?!=)', "tokens", "once");
  assigned = regexp(codes, '(?<![\w.])(\w+)\s*(?:\([^)]*\))?\s*=(?!=)', "tokens");
  assigned = [assigned{:}];
  variables = [regexp(strjoin([declared, outputs{:}], " "), '\w+', "match"), [assigned{:}]];
  octave_only = setdiff(octave_only, variables);
  for n = 1:numel(lines)
    code = regexprep(codes{n}, '^\s*function\>.*', "");
    words = regexp(code, '(?<![\w.])[A-Za-z_]\w*', "match");
    found = [syntax{n}, strcat(intersect(words, octave_only, "stable"), "()")];
    for i = 1:numel(found)
      faults{end + 1} = sprintf("%s:%d: %s", file, n, found{i});
    endfor
  endfor
endfunction

function [code, syntax] = code_of(line)
% The code of LINE with its single-quoted texts emptied, and the Octave-only
% syntax found in it.
  code = "";
  syntax = {};
  i = 1;
  while (i <= numel(line))
    c = line(i);
    if (c == "%" || strncmp(line(i:end), "...", 3))
      break;
    elseif (c == "#")
      syntax{end + 1} = "# comment";
      break;
    elseif (c == "'" && ! transposes(code))
      close = find(line(i + 1:end) == "'", 1);
      while (! isempty(close) && i + close + 1 <= numel(line) && line(i + close + 1) == "'")
        close = close + 1 + find(line(i + close + 2:end) == "'", 1);
      endwhile
      if (isempty(close))
        break;
      endif
      code = [code "''"];
      i = i + close + 1;
      continue;
    elseif (c == '"')
      syntax{end + 1} = 'double-quoted text';
      close = find(line(i + 1:end) == '"', 1);
      if (isempty(close))
        break;
      endif
      code = [code "''"];
      i = i + close + 1;
      continue;
    endif
    code(end + 1) = c;
    i = i + 1;
  endwhile
  if (! isempty(regexp(code, '!', "once")))
    syntax{end + 1} = "! or !=";
  endif
  if (! isempty(regexp(code, '\+\+|--(?!-)|[-+*/^|&]=(?!=)', "once")))
    syntax{end + 1} = "++, -- or an assignment operator";
  endif
endfunction

function yes = transposes(code)
% Whether a quote after CODE is the transpose, not the start of a text.
  yes = ! isempty(regexp(code, "[\\w.)\\]}']$", "once"));
endfunction
