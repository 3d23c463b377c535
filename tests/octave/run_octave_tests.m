function failed = run_octave_tests(varargin)
%RUN_OCTAVE_TESTS  Run the host-level tests of the MEX files.
%
%   FAILED = run_octave_tests runs the test blocks of every test_*.m file
%   of this folder, each in a fresh temporary working folder, prints a
%   closing line "N passed, N failed" and returns the number of failed
%   tests. run_octave_tests(NAME, ...) runs the named test files only.
%   The MEX files and the toolbox folder must be on the path, MEX files
%   first; the examples folder is added here.

here = fileparts(mfilename('fullpath'));
addpath(here);
addpath(fullfile(fileparts(fileparts(here)), 'examples'));
names = varargin;
if isempty(names)
  files = dir(fullfile(here, 'test_*.m'));
  names = cellfun(@(file) file(1:end - 2), {files.name}, 'UniformOutput', false);
end

start = pwd;
passed = 0;
failed = 0;
for i = 1:numel(names)
  work = tempname();
  mkdir(work);
  cd(work);
  [n, nmax] = test(names{i}, 'quiet', stdout);
  cd(start);
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
  if nmax == 0
    % A file that is missing or holds no tests counts as one failure.
    nmax = 1;
  end
  passed = passed + n;
  failed = failed + nmax - n;
end
printf('%d passed, %d failed\n', passed, failed);
