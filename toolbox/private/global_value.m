function value = global_value(name)
% GLOBAL_VALUE  The value of the global variable NAME, or [] when it is not
% declared; never declares it. The toolbox's m-functions read their default
% settings (miss_data, memb_shape) so.
value = [];
if any(strcmp(who('global'), name))
  eval(sprintf('global %s; value = %s;', name, name));
end
end
