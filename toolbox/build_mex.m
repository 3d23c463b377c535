function build_mex(outdir, cxx20_flag, varargin)
%BUILD_MEX  Build the toolbox's MEX files.
%
%   BUILD_MEX builds the MEX files (mexquendel, brastow, regenerate,
%   qualitative_search_parts behind a search in parts, qualitative_neighbors
%   behind the forecasts, qualitative_significance_search behind a
%   significance test, and qualitative_search_beam) with the host's mex
%   command and puts them into the folder of this script, beside their help
%   files.
%   BUILD_MEX(OUTDIR) puts them into the folder OUTDIR instead.
%   BUILD_MEX(OUTDIR, CXX20_FLAG) selects C++20 with CXX20_FLAG, an argument
%   of the mex command, in place of the default below ([] keeps OUTDIR).
%   BUILD_MEX(OUTDIR, CXX20_FLAG, MEXARG, ...) hands the further arguments
%   to every mex command, for example '-R2018a' ([] keeps CXX20_FLAG).
%   Each MEX file NAME is built from the sources that the list
%   <folder>/NAME_sources.txt of the source tree names.
%
%   The sources are C++20. By default the C++20 switch is passed as
%     Octave:                 -std=c++20 (handed on to the compiler)
%     MATLAB, Linux, macOS:   CXXFLAGS='$CXXFLAGS -std=c++20'
%     MATLAB, Windows:        COMPFLAGS='$COMPFLAGS /std:c++20' (Microsoft C++)
%     MATLAB, Windows, mex set up for MinGW-w64:
%                             CXXFLAGS='$CXXFLAGS -std=c++20'
%
%   Every MEX file rounds each product and sum on its own, as the toolbox's
%   references and m-code rules do: where the compiler takes it (GCC, clang,
%   MinGW-w64: a trial compile with Octave's; always in MATLAB but with
%   Microsoft C++, which does not contract by default), each is built with
%   -ffp-contract=off, so that no fused multiply-add changes its bits, as
%   the CMake build does.
%
%   The host's mex command must be set up for a C++20 compiler (MATLAB:
%   mex -setup C++). Then add the output folder to the path:
%     addpath(OUTDIR)
%
%   The MEX files use the separate complex API by default and the
%   interleaved one with '-R2018a'; they read real doubles only, and both
%   give the same results.
%
%   Example
%     build_mex                    % into toolbox/
%     build_mex(tempdir, [], '-R2018a')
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
  elseif ispc && ~uses_mingw()
    cxx20_flag = 'COMPFLAGS=$COMPFLAGS /std:c++20';
  else
    cxx20_flag = 'CXXFLAGS=$CXXFLAGS -std=c++20';
  end
end

% Each MEX file <name> is built from the list <folder>/<name>_sources.txt of
% the source tree, which CMake and the Octave package read too.
plugins = source_lists(root);
contract_off = no_contraction_flag(is_octave, cxx20_flag);

if ~exist(outdir, 'dir')
  mkdir(outdir);
end
for p = 1:size(plugins, 1)
  name = plugins{p, 1};
  sources = plugins{p, 2};
  % Octave's mex takes the output as a path; MATLAB's as a folder and a name.
  if is_octave
    output = {'-output', fullfile(outdir, name)};
  else
    output = {'-outdir', outdir, '-output', name};
  end
  flags = {cxx20_flag};
  if ~isempty(contract_off)
    flags = contract_off;
  end
  mex(flags{:}, varargin{:}, ['-I' root], output{:}, sources{:});
  fprintf('Built %s\n', fullfile(outdir, [name '.' mexext]));
end
end

function plugins = source_lists(root)
% The name and the absolute source paths of each MEX file, one row each,
% from the files <folder>/<name>_sources.txt: one path from the root a line
% after its role (entry, gateway, core or shared); '#' starts a comment.
plugins = cell(0, 2);
folders = dir(root);
folders = folders([folders.isdir] & ~strncmp({folders.name}, '.', 1));
for f = 1:numel(folders)
  lists = dir(fullfile(root, folders(f).name, '*_sources.txt'));
  for l = 1:numel(lists)
    text = fileread(fullfile(root, folders(f).name, lists(l).name));
    text = regexprep(text, '#[^\n]*', '');
    words = regexp(text, '\S+', 'match');
    if mod(numel(words), 2) ~= 0 || ~all(ismember(words(1:2:end), {'entry', 'gateway', 'core', 'shared'}))
      error('build_mex:sourceList', '%s: each line must be "entry|gateway|core|shared <path>"', lists(l).name);
    end
    sources = words(2:2:end);
    for s = 1:numel(sources)
      sources{s} = fullfile(root, sources{s});
    end
    plugins(end + 1, :) = {lists(l).name(1:end - numel('_sources.txt')), sources}; %#ok<AGROW>
  end
end
end

function flags = no_contraction_flag(is_octave, cxx20_flag)
% The mex arguments that build without fused multiply-add
% (the C++20 switch with -ffp-contract=off), or {} where the compiler does
% not take the switch. Octave: its compiler is asked with a trial compile.
% MATLAB: GCC, clang and MinGW-w64 take it; Microsoft C++ does not contract
% by default (the forecast's source says so with a pragma too).
flags = {};
switch_text = '-ffp-contract=off';
if is_octave
  [cxx, status] = mkoctfile('-p', 'CXX');
  if status ~= 0 || isempty(strtrim(cxx))
    return;
  end
  source = [tempname(), '.cpp'];
  object = [tempname(), '.o'];
  fid = fopen(source, 'w');
  if fid < 0
    return;
  end
  fprintf(fid, 'int main() { return 0; }\n');
  fclose(fid);
  status = system(sprintf('%s %s -c "%s" -o "%s"', strtrim(cxx), switch_text, source, object));
  delete(source);
  if exist(object, 'file')
    delete(object);
  end
  if status == 0
    flags = {cxx20_flag, switch_text};
  end
elseif ~(ispc && ~uses_mingw())
  % CXXFLAGS='$CXXFLAGS -std=c++20' (or the caller's switch) takes one more.
  if strncmp(cxx20_flag, 'CXXFLAGS=', 9)
    flags = {[cxx20_flag, ' ', switch_text]};
  else
    flags = {cxx20_flag, ['CXXFLAGS=$CXXFLAGS ', switch_text]};
  end
end
end

function yes = uses_mingw()
% Whether MATLAB's mex is set up for MinGW-w64 (mex -setup C++), whose g++
% takes the switches of GCC.
yes = false;
try
  config = mex.getCompilerConfigurations('C++', 'Selected');
  yes = ~isempty(config) && ~isempty(strfind(lower(config(1).ShortName), 'mingw'));
catch
  % No compiler set up: mex will say so.
end
end
