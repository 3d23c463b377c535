function restore = set_globals(names, new_values)
% SET_GLOBALS  Sets the globals NAMES to NEW_VALUES and returns what puts
% them back as they were, when it is cleared: their values, or undeclared.
% The globals are declared here only, so that no frame of the caller holds
% them when they are cleared.
declared = ismember(names, who('global'));
values = cell(size(names));
for i = 1:numel(names)
  eval(sprintf('global %s;', names{i}));
  if declared(i)
    eval(sprintf('values{i} = %s;', names{i}));
  end
  eval(sprintf('%s = new_values{i};', names{i}));
end
restore = onCleanup(@() restore_globals(names, declared, values));
end

function restore_globals(names, declared, values)
for i = 1:numel(names)
  if declared(i)
    eval(sprintf('global %s; %s = values{i};', names{i}, names{i}));
  else
    clear('global', names{i});
  end
end
end
