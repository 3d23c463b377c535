function saved = __saved_globals__(saved)
% __SAVED_GLOBALS__  Keep the caller's globals across tests that clear them.
% SAVED = __saved_globals__() returns the name and value of every global
% variable; __saved_globals__(SAVED) clears every global and declares those of
% SAVED again with their values. The test files of this folder keep the
% caller's globals so; the toolbox's own files carry it as a %!function.
  if (nargin == 0)
    saved = struct("names", {who("global")}, "values", {{}});
    for i = 1:numel(saved.names)
      eval(sprintf("global %s; saved.values{i} = %s;", saved.names{i}, saved.names{i}));
    endfor
  else
    clear -global
    for i = 1:numel(saved.names)
      eval(sprintf("global %s; %s = saved.values{i};", saved.names{i}, saved.names{i}));
    endfor
  endif
endfunction
