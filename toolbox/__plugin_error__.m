function [msg, id] = __plugin_error__(plugin, names, values, nout, args)
% __PLUGIN_ERROR__  The message and identifier with which a plug-in call ends.
% [MSG, ID] = __plugin_error__(PLUGIN, NAMES, VALUES, NOUT, ARGS) clears every
% global, declares each NAMES{i} with VALUES{i} ({} leaves it undeclared),
% calls PLUGIN with the inputs ARGS and NOUT outputs, and clears the globals
% again. MSG is the message after Octave's "PLUGIN: ", or "(no error)", and ID
% its identifier ("" without an error). The test blocks of the plug-ins'
% help files check their faults with it; it is no part of the toolbox's
% interface.
  clear -global
  for i = 1:numel(names)
    if (! iscell(values{i}))
      eval(sprintf("global %s; %s = values{i};", names{i}, names{i}));
    endif
  endfor
  msg = "(no error)";
  id = "";
  try
    if (nout == 0)
      feval(plugin, args{:});
    else
      out = cell(1, nout);
      [out{:}] = feval(plugin, args{:});
    endif
  catch err
    msg = err.message;
    id = err.identifier;
    prefix = [plugin ": "];
    if (strncmp(msg, prefix, numel(prefix)))
      msg = msg(numel(prefix) + 1:end);
    endif
  end_try_catch
  clear -global
endfunction
