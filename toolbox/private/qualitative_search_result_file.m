function name = qualitative_search_result_file(file, k)
% The file of part K's result beside the saved plan FILE: search.mat gives
% search.part3.mat for part 3.
[folder, stem, extension] = fileparts(file);
if ~strcmpi(extension, '.mat')
  stem = [stem, extension];
end
name = fullfile(folder, sprintf('%s.part%d.mat', stem, k));
end
