function [search, parts] = load_saved_search(file, caller)
% The search that qualitative_search_save_plan saved to FILE. A file that
% cannot be read, or holds no search with its data, MAXCOMP and parts,
% ends the call as CALLER's cannotLoad error.
try
  saved = load(file, 'search');
catch err
  error([caller, ':cannotLoad'], '%s: cannot load the saved search %s: %s', caller, value_text(file), err.message);
end
% Every variable and field that the steps read, of the kind they read it.
fields = {'class', 'membership', 'maskcand', 'maxcomp', 'parts'};
if ~isfield(saved, 'search') || ~isstruct(saved.search) || ~isscalar(saved.search) || ~all(isfield(saved.search, fields))
  error([caller, ':cannotLoad'], '%s: cannot load the saved search %s: it holds no search of qualitative_search_save_plan', ...
        caller, value_text(file));
end
search = saved.search;
if ~iscell(search.parts) || isempty(search.parts) || ~all(cellfun(@isstruct, search.parts(:)))
  error([caller, ':cannotLoad'], '%s: cannot load the saved search %s: its parts are not those of a plan', caller, value_text(file));
end
numeric = cellfun(@(f) isnumeric(search.(f)) || islogical(search.(f)), fields(1:4));
if ~all(numeric)
  error([caller, ':cannotLoad'], '%s: cannot load the saved search %s: its %s is not numeric', caller, value_text(file), ...
        fields{find(~numeric, 1)});
end
parts = search.parts;
end
