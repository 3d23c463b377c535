function msg = plugin_error(plugin, names, values, nout, args)
%PLUGIN_ERROR  The message with which a call of a plug-in ends.
%
%   MSG = plugin_error(PLUGIN, NAMES, VALUES, NOUT, ARGS) clears every
%   global, declares each global NAMES{i} with the value VALUES{i} (a value
%   given as {} leaves that global undeclared), calls PLUGIN with the inputs
%   ARGS and NOUT outputs, clears the globals again and returns the message
%   of the call after Octave's "PLUGIN: ", or "(no error)".

  clear -global
  for i = 1:numel(names)
    if (! iscell(values{i}))
      eval(sprintf("global %s; %s = values{i};", names{i}, names{i}));
    endif
  endfor
  msg = "(no error)";
  try
    if (nout == 0)
      feval(plugin, args{:});
    else
      out = cell(1, nout);
      [out{:}] = feval(plugin, args{:});
    endif
  catch err
    msg = err.message;
    prefix = [plugin ": "];
    if (strncmp(msg, prefix, numel(prefix)))
      msg = msg(numel(prefix) + 1:end);
    endif
  end_try_catch
  clear -global
endfunction
