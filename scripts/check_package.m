function check_package(name)
%CHECK_PACKAGE  Check the help texts and examples of a loaded package.
%
%   CHECK_PACKAGE(NAME) checks every function of the loaded Octave package
%   NAME: its help text is found (for a MEX file, the help file lies in the
%   folder of the MEX file), the code of its Example section, if any, runs,
%   and its test blocks, if any, pass (a MEX file's are in its help file).
%   The MEX files must have an example. Raises an error at the first fault.

desc = pkg('describe', '-verbose', name);
functions = [desc{1}.provides{:}];
functions = [functions.functions];
for i = 1:numel(functions)
  fn = functions{i};
  file = which(fn);
  if isempty(file)
    error('check_package: %s is not on the path', fn);
  end
  [folder, ~, ext] = fileparts(file);
  is_mex = strcmp(ext, ['.' mexext()]);
  if is_mex && ~exist(fullfile(folder, [fn '.m']), 'file')
    error('check_package: no help file beside %s', file);
  end
  text = get_help_text(fn);
  % A call form, in lower case or as MATLAB's help texts write names.
  if isempty(strfind(lower(text), [fn '(']))
    error('check_package: the help of %s shows no call form', fn);
  end
  code = help_example(text);
  if isempty(code) && is_mex
    error('check_package: the help of %s has no example', fn);
  end
  outcome = 'no example';
  if ~isempty(code)
    run_example(code);
    outcome = 'example runs';
  end
  % The test blocks of every file, those of the MEX files' help files too,
  % which reach the toolbox's internal helpers in the installed package.
  [passed, tests] = test(fn, 'quiet');
  if passed < tests
    error('check_package: %d of the %d tests of %s fail', tests - passed, tests, fn);
  end
  printf('%s: help from %s, %s\n', fn, folder, outcome);
end
end

function code = help_example(text)
% The lines of the Example section of a help text, up to "See also" or the
% end of the text.
lines = strsplit(text, "\n");
first = find(~cellfun(@isempty, regexp(lines, '^\s*Examples?\>')), 1);
if isempty(first)
  code = '';
  return;
end
last = find(~cellfun(@isempty, regexp(lines(first + 1:end), '^\s*See also')), 1);
if isempty(last)
  last = numel(lines) - first;
end
code = strjoin(strtrim(lines(first + 1:first + last - 1)), "\n");
end

function run_example(code)
% Runs an example in a workspace of its own, its globals cleared after.
unwind_protect
  evalc(code);
unwind_protect_cleanup
  clear -global
end_unwind_protect
end

