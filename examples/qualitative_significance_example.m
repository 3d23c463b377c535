function qualitative_significance_example(outdir)
%QUALITATIVE_SIGNIFICANCE_EXAMPLE  Is the dead zone's mask more than chance? A significance test, printed and drawn.
%
%   QUALITATIVE_SIGNIFICANCE_EXAMPLE recodes 600 steps of the dead-zone
%   system of deadzone_system (y(t) = 0.5 y(t-1) + f(u(t-1)) + noise) into
%   3 classes a variable, searches the masks that read y and u at the two
%   steps before, and tests every level's best against 99 shift
%   surrogates with qualitative_significance: u shifted against y by more
%   than the mask's depth, so that y keeps its own dynamics and loses its
%   link to u. It prints the table of the levels and writes the histogram of
%   the surrogates' bests at the level of the true mask, y(t) from y(t-1)
%   and u(t-1), with the data's quality marked, to
%   qualitative_significance.png in the current folder or in OUTDIR
%   (created when missing). The figure is shown when a display is
%   available; the globals the plug-ins read are put back as they were.
%
%   See also QUALITATIVE_SIGNIFICANCE, DEADZONE_SYSTEM.

if nargin < 1
  outdir = pwd;
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
names = {'qualms', 'repo', 'meth_search', 'miss_data'};
declared = ismember(names, who('global'));
saved = cell(size(names));
global qualms repo meth_search miss_data
for i = 1:numel(names)
  if declared(i)
    eval(sprintf('saved{i} = %s;', names{i}));
  end
end
restore = onCleanup(@() put_back(names, declared, saved)); %#ok<NASGU>
qualms = 1; repo = 0; meth_search = 1; miss_data = -1;

[y, u] = deadzone_system(600, 1);
X = [y u];
C = zeros(size(X));
M = zeros(size(X));
for j = 1:2
  [from, to] = qualitative_landmarks(X(:, j), 3);
  [C(:, j), M(:, j)] = qualitative_recode(X(:, j), from, to, 0, -1);
end
fprintf('The dead zone, 600 steps; candidates y and u at the two steps before.\n');
% Without an output argument the test prints its table and draws its figure.
qualitative_significance(C, M, [-1 -1; -1 -1; 1 0], 0, 99, 'surrogate', 'shift', 'seed', 1, ...
                         'mask', [0 0; -1 -2; 1 0]);
handle = gcf();
set(handle, 'paperunits', 'inches', 'paperposition', [0 0 8 5]);
save_figure(handle, fullfile(outdir, 'qualitative_significance.png'));
end

function put_back(names, declared, saved)
for i = 1:numel(names)
  if declared(i)
    eval(sprintf('global %s; %s = saved{i};', names{i}, names{i}));
  else
    clear('global', names{i});
  end
end
end
