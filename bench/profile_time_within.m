function t = profile_time_within(nodes, outer, inner)
% PROFILE_TIME_WITHIN  The time spent in the calls of function INNER (an
% index of profile('info').FunctionTable) made inside the calls of
% function OUTER, with everything they call, in seconds, in the call tree
% NODES (profile('info').Hierarchical); see profile_inclusive_time.
t = 0;
for node = nodes(:)'
  if node.Index == outer
    t = t + profile_inclusive_time(node.Children, inner);
  elseif ~isempty(node.Children)
    t = t + profile_time_within(node.Children, outer, inner);
  end
end
end
