function t = profile_inclusive_time(nodes, index)
% PROFILE_INCLUSIVE_TIME  The time spent in the calls of function INDEX (of
% profile('info').FunctionTable) in the call tree NODES
% (profile('info').Hierarchical), with everything they call, in seconds:
% what the benchmark scripts report of a function inside a larger call.
t = 0;
for node = nodes(:)'
  if node.Index == index
    t = t + node.TotalTime;
  elseif ~isempty(node.Children)
    t = t + profile_inclusive_time(node.Children, index);
  end
end
end
