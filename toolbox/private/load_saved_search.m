function [search, parts] = load_saved_search(file, caller)
% The search that qualitative_search_save_plan saved to FILE. A file that
% cannot be read, or holds no search (nor, when PARTS is asked for, its
% parts), ends the call as CALLER's cannotLoad error.
try
  saved = load(file, 'search');
  search = saved.search;
  if nargout > 1
    parts = search.parts;
  end
catch err
  error([caller, ':cannotLoad'], '%s: cannot load the saved search %s: %s', caller, value_text(file), err.message);
end
end
