function build_mex(outdir, cxx20_flag)
%BUILD_MEX  Build the MEX files mexquendel, brastow and regenerate.
%
%   BUILD_MEX builds the three MEX files with the host's mex command and
%   puts them into the folder of this script, beside their help files.
%   BUILD_MEX(OUTDIR) puts them into the folder OUTDIR instead.
%   BUILD_MEX(OUTDIR, CXX20_FLAG) selects C++20 with CXX20_FLAG, an argument
%   of the mex command, in place of the default below ([] keeps OUTDIR).
%
%   The sources are C++20. By default the C++20 switch is passed as
%     Octave:               -std=c++20 (handed on to the compiler)
%     MATLAB, Linux, macOS: CXXFLAGS='$CXXFLAGS -std=c++20'
%     MATLAB, Windows:      COMPFLAGS='$COMPFLAGS /std:c++20' (Microsoft C++)
%   With MinGW on Windows, for example, call
%     build_mex([], 'CXXFLAGS=$CXXFLAGS -std=c++20')
%
%   The host's mex command must be set up for a C++20 compiler (MATLAB:
%   mex -setup C++). Then add the output folder to the path:
%     addpath(OUTDIR)
%
%   See also MEXQUENDEL, BRASTOW, REGENERATE.

root = fileparts(fileparts(mfilename('fullpath')));
if nargin < 1 || isempty(outdir)
  outdir = fullfile(root, 'toolbox');
end
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if nargin < 2 || isempty(cxx20_flag)
  if is_octave
    cxx20_flag = '-std=c++20';
  elseif ispc
    cxx20_flag = 'COMPFLAGS=$COMPFLAGS /std:c++20';
  else
    cxx20_flag = 'CXXFLAGS=$CXXFLAGS -std=c++20';
  end
end

% Each plug-in: its entry file, its sources and the shared host seam; the
% helpers of common/ go into regenerate and brastow only.
host = {'host/work_memory.cpp'};
common = {'common/arg_helpers.cpp'};
plugins = { ...
  'mexquendel', [{'mask_search/mexquendel_entry.cpp', 'mask_search/mexquendel_gateway.cpp', ...
                  'mask_search/search_driver.cpp', 'mask_search/level_search.cpp', ...
                  'mask_search/report_file.cpp', 'mask_search/mask_evaluation.cpp', ...
                  'mask_search/behavior_matrix.cpp', 'mask_search/quality_measure.cpp'}, host]; ...
  'regenerate', [{'regeneration/regenerate_entry.cpp', 'regeneration/regenerate_gateway.cpp', ...
                  'regeneration/regeneration.cpp'}, host, common]; ...
  'brastow',    [{'io_model/brastow_entry.cpp', 'io_model/brastow_gateway.cpp', ...
                  'io_model/io_model.cpp'}, host, common]};

if ~exist(outdir, 'dir')
  mkdir(outdir);
end
for p = 1:size(plugins, 1)
  name = plugins{p, 1};
  sources = plugins{p, 2};
  for s = 1:numel(sources)
    sources{s} = fullfile(root, sources{s});
  end
  % Octave's mex takes the output as a path; MATLAB's as a folder and a name.
  if is_octave
    output = {'-output', fullfile(outdir, name)};
  else
    output = {'-outdir', outdir, '-output', name};
  end
  mex(cxx20_flag, ['-I' root], output{:}, sources{:});
  fprintf('Built %s\n', fullfile(outdir, [name '.' mexext]));
end
