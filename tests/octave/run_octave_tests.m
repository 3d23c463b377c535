function failed = run_octave_tests(varargin)
%RUN_OCTAVE_TESTS  Run the host-level tests of the toolbox.
%
%   FAILED = run_octave_tests runs test(NAME) for every function of the
%   toolbox folder (the test blocks of its own file) and for every test_*.m
%   file of this folder, and the demo blocks of every toolbox function;
%   each runs in a fresh temporary working folder. It prints a closing line
%   "N passed, N failed" and returns the number of failed tests and demos.
%   run_octave_tests(NAME, ...) runs the named ones only.
%
%   The MEX files and the toolbox folder must be on the path, MEX files
%   first; the examples folder is added here.

here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
addpath(here);
addpath(fullfile(root, 'examples'));
% build_mex is tested by test_toolbox.m; Contents.m only lists the functions.
tested_elsewhere = {'build_mex', 'Contents'};
functions = m_file_names(fullfile(root, 'toolbox'), '*.m');
functions = functions(~ismember(functions, tested_elsewhere));
names = [functions, m_file_names(here, 'test_*.m')];
if ~isempty(varargin)
  names = varargin;
end

start = pwd;
passed = 0;
failed = 0;
for i = 1:numel(names)
  [n, nmax] = in_fresh_folder(start, @() test(names{i}, 'quiet', stdout));
  if nmax == 0
    % A file that is missing or holds no tests counts as one failure.
    nmax = 1;
  end
  passed = passed + n;
  failed = failed + nmax - n;
  if ismember(names{i}, functions)
    ok = in_fresh_folder(start, @() demos_run(names{i}));
    passed = passed + ok;
    failed = failed + ~ok;
  end
end
printf('%d passed, %d failed\n', passed, failed);
end

function names = m_file_names(folder, pattern)
files = dir(fullfile(folder, pattern));
names = cellfun(@(file) file(1:end - 2), {files.name}, 'UniformOutput', false);
end

function varargout = in_fresh_folder(start, run)
work = tempname();
mkdir(work);
cd(work);
unwind_protect
  [varargout{1:nargout}] = run();
unwind_protect_cleanup
  cd(start);
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end_unwind_protect
end

function ok = demos_run(name)
% The demo blocks of NAME, run as `demo NAME` runs them, without showing a
% figure. demo reports a failing block in its output instead of raising it.
[code, idx] = test(name, 'grabdemo');
ok = numel(idx) > 1;
if ~ok
  printf('!!!!! %s has no demo\n', name);
  return;
end
visible = get(0, 'defaultfigurevisible');
set(0, 'defaultfigurevisible', 'off');
unwind_protect
  output = evalc('demo(name)');
unwind_protect_cleanup
  set(0, 'defaultfigurevisible', visible);
  close all;
  clear -global;
end_unwind_protect
failures = regexp(output, [name ' example \d+: failed[^\n]*\n[^\n]*'], 'match');
ok = isempty(failures);
for i = 1:numel(failures)
  printf('!!!!! demo %s\n', failures{i});
end
end
