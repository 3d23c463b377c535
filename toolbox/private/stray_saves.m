function names = stray_saves(file, k)
% The temporary files (save_verified) that a process stopped while it saved
% left beside the saved plan FILE: of the plan and of every part's result,
% or, with K, of part K's result alone. Full names, in a row cell.
[folder, stem, extension] = fileparts(file);
if nargin > 1
  patterns = {[stem_of(qualitative_search_result_file(file, k)), '.*.saving']};
else
  result_stem = stem;
  if ~strcmpi(extension, '.mat')
    result_stem = [stem, extension];
  end
  patterns = {[stem, extension, '.*.saving'], [result_stem, '.part*.mat.*.saving']};
end
names = {};
for i = 1:numel(patterns)
  found = dir(fullfile(folder, patterns{i}));
  found = found(~[found.isdir]);
  names = [names, cellfun(@(name) fullfile(folder, name), {found.name}, 'UniformOutput', false)]; %#ok<AGROW>
end
end

function name = stem_of(file)
[~, stem, extension] = fileparts(file);
name = [stem, extension];
end
