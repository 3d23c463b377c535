function state = warnings_off(ids)
% WARNINGS_OFF  Switches the warnings IDS off and returns their states
% before, for warning(STATE) to put back.
state = warning('off', ids{1});
for i = 2:numel(ids)
  state(i) = warning('off', ids{i});
end
end
