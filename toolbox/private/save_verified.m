function save_verified(file, name, value, caller)
% Saves VALUE as the variable NAME to FILE (MAT, -v7) so that FILE never
% holds less or other than VALUE: the file is written under a temporary
% name in FILE's folder (saving_name), read back and compared with VALUE,
% and only then renamed to FILE. A host's save can return normally on a
% full disk with the file cut short; the read-back finds it. Any failure
% ends the call as CALLER's cannotSave error with the reason, the temporary
% file removed. A process killed while saving leaves at most the temporary
% file, which stray_saves recognises.
folder = fileparts(file);
if isempty(folder)
  folder = pwd();
end
if exist(file, 'dir') == 7
  fail(file, caller, 'it is a folder', '');
end
if exist(file, 'file') && ~is_plain_file(file)
  fail(file, caller, 'it is not a plain file', '');
end
partial = saving_name(file, folder);
try
  saved = struct();
  saved.(name) = value;
  save(partial, '-struct', 'saved', '-v7');
catch err
  fail(file, caller, err.message, partial);
end
try
  loaded = load(partial, '-mat', name);  % MATLAB reads other extensions as text otherwise
  whole = isfield(loaded, name) && isequaln(loaded.(name), value);
catch err
  fail(file, caller, ['the file written cannot be read back (', err.message, '); is the disk full?'], partial);
end
if ~whole
  fail(file, caller, 'the file read back is not what was written; is the disk full?', partial);
end
[done, message] = movefile(partial, file, 'f');
if ~done
  fail(file, caller, message, partial);
end
end

function name = saving_name(file, folder)
% FILE's temporary name while it is saved: FILE's own name, a tag of its
% own, and ".saving".
[~, stem, extension] = fileparts(file);
[~, tag] = fileparts(tempname());
name = fullfile(folder, sprintf('%s%s.%s.saving', stem, extension, tag));
end

function plain = is_plain_file(file)
% Whether FILE is a plain file, neither a device nor a pipe, that a rename
% may replace.
plain = true;
if exist('OCTAVE_VERSION', 'builtin') ~= 0
  [info, failed] = stat(file);
  plain = failed ~= 0 || S_ISREG(info.mode);
elseif usejava('jvm')
  plain = java.io.File(file).isFile();
end
end

function fail(file, caller, reason, partial)
if ~isempty(partial) && exist(partial, 'file')
  delete(partial);
end
error([caller, ':cannotSave'], '%s: cannot save %s: %s', caller, value_text(file), reason);
end
