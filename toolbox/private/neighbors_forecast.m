function [class, membership, side, near, weight] = neighbors_forecast(index, in_class, in_membership, in_side, neighbors)
% NEIGHBORS_FORECAST  The nearest-neighbor forecast of the outputs for each
% row of input triples, from the training rows of training_index, by the MEX
% file qualitative_neighbors (its help gives the rule). NEAR and WEIGHT are
% rows x min(NEIGHBORS, training rows): the neighbors of each forecast, as
% rows of the C that training_index was given (0 where a forecast has fewer),
% nearest first, and their weights. The caller leaves out rows that read a
% missing class.
if nargout > 3
  [class, membership, side, near, weight] = qualitative_neighbors(index.class, index.membership, index.side, ...
                                                                  index.inputs, in_class, in_membership, in_side, ...
                                                                  neighbors);
  found = near > 0;
  near(found) = index.rows(near(found));
else
  [class, membership, side] = qualitative_neighbors(index.class, index.membership, index.side, index.inputs, ...
                                                    in_class, in_membership, in_side, neighbors);
end
end
